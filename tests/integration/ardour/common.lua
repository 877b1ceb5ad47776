-- Helpers shared by the phase scripts that the integration driver runs through
-- ardour7-lua. Every line meant for the driver starts with "Q" and a tab; all
-- other output is Ardour's own. ardour7-lua exits 0 even when a script fails,
-- so each phase ends with an explicit "done" line.

function emit(...)
  local parts = { "Q" }
  for _, v in ipairs({ ... }) do
    parts[#parts + 1] = tostring(v)
  end
  print(table.concat(parts, "\t"))
  io.stdout:flush()
end

-- Command-line options of the form key=value; repeated keys collect in a list.
function options()
  local single, lists = {}, {}
  for _, a in ipairs(arg or {}) do
    local k, v = a:match("^([%w_]+)=(.*)$")
    if k then
      single[k] = v
      lists[k] = lists[k] or {}
      table.insert(lists[k], v)
    end
  end
  return single, lists
end

function split(text, sep)
  local out = {}
  for field in (text .. sep):gmatch("(.-)" .. sep:gsub("%p", "%%%0")) do
    table.insert(out, field)
  end
  return out
end

-- Stops the phase; the driver reports the message.
function abort(message)
  emit("error", message)
  error(message, 0)
end

function start_dummy_engine()
  if not AudioEngine:set_backend("None (Dummy)", "", "") then
    abort("cannot select the Dummy audio backend")
  end
end

local types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }

function plugin_type(name)
  local t = types[name]
  if not t then
    abort("unknown plug-in type " .. name)
  end
  return t
end

-- The plug-in inserts of a route, in processing order.
function plugin_inserts(route)
  local found = {}
  local i = 0
  while true do
    local proc = route:nth_plugin(i)
    if proc:isnil() then
      break
    end
    table.insert(found, proc)
    i = i + 1
  end
  return found
end

-- Reports every control of an insert by Ardour's control index, the index that
-- LuaAPI.set_processor_param and get_processor_param take, with the plug-in's
-- own parameter number that the session file's Controllable nodes carry.
function emit_parameters(track_name, proc)
  local plug = proc:to_insert():plugin(0)
  for which = 0, plug:parameter_count() - 1 do
    local port, refs = plug:nth_parameter(which, true)
    if not refs[2] then
      break
    end
    if plug:parameter_is_input(port) then
      local value = ARDOUR.LuaAPI.get_processor_param(proc, which, true)
      emit("param", track_name, which, plug:parameter_label(port), string.format("%.9g", value), port)
    end
  end
end

-- Reports what Ardour's generic editor shows for every input control that has
-- scale points (an enumeration draws them as its menu): the label of the
-- point at the control's value, or "-" when no point has that value.
function emit_shown(track_name, proc)
  local plug = proc:to_insert():plugin(0)
  for which = 0, plug:parameter_count() - 1 do
    local port, refs = plug:nth_parameter(which, true)
    if not refs[2] then
      break
    end
    if plug:parameter_is_input(port) then
      local _, d = plug:get_parameter_descriptor(port, ARDOUR.ParameterDescriptor())
      local value = ARDOUR.LuaAPI.get_processor_param(proc, which, true)
      local shown, count = "-", 0
      for label, v in pairs(ARDOUR.LuaAPI.desc_scale_points(d[2])) do
        count = count + 1
        if v == value then shown = label end
      end
      if count > 0 then
        emit("shown", track_name, which, plug:parameter_label(port), string.format("%.9g", value),
          shown, count, d[2].enumeration and "enumeration" or "points")
      end
    end
  end
end

-- Ardour's control index of the input control with the given label, or nil.
function control_index(proc, label)
  local plug = proc:to_insert():plugin(0)
  for which = 0, plug:parameter_count() - 1 do
    local port, refs = plug:nth_parameter(which, true)
    if not refs[2] then
      break
    end
    if plug:parameter_is_input(port) and plug:parameter_label(port) == label then
      return which
    end
  end
  return nil
end

function emit_stats(track_name, proc)
  local ok, st = proc:to_insert():get_stats(0, 0, 0, 0)
  if ok then
    emit("stats", track_name, proc:display_name(), st[1], st[2], string.format("%.3f", st[3]),
      string.format("%.3f", st[4]))
  else
    emit("stats", track_name, proc:display_name(), "none")
  end
end

function save_session()
  local rc = Session:save_state("", false, false, false, false, false)
  if rc ~= 0 then
    abort("save_state returned " .. tostring(rc))
  end
  emit("saved")
end

function open_session(dir, name)
  start_dummy_engine()
  if not load_session(dir, name) or not Session then
    abort("cannot load session " .. dir .. "/" .. name)
  end
  emit("session", Session:name(), Session:nominal_sample_rate(), Session:get_block_size(),
    AudioEngine:current_backend_name())
end
