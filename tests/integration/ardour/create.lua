-- Phase: create a session with stereo tracks, each with one plug-in inserted,
-- optionally set plug-in controls, and save it.
-- Options: lib=<common.lua> session=<dir> name=<name>
--   track=<track>|<LV2 or VST3>|<plug-in name or ->   (repeatable)
--   preset=<track>|<preset label>   reports the preset if the instance has it (repeatable)
--   program=<track>|<factory program name>   loads it as a preset (repeatable)
--   set=<track>|<control index or label>|<value>       (repeatable)
--   info=<plug-in name>   reports the plug-in's entry in Ardour's list (repeatable)
--   bypass=<track>   bypasses the insert as Ardour's own bypass button does, reports
--                    what became of the plug-in's Bypass control, and enables it again
for _, a in ipairs(arg or {}) do
  local lib = a:match("^lib=(.*)$")
  if lib then dofile(lib) end
end
local opt, lists = options()

start_dummy_engine()
if not create_session(opt.session, opt.name, 44100) or not Session then
  abort("cannot create session " .. opt.session)
end
emit("session", Session:name(), Session:nominal_sample_rate(), Session:get_block_size(),
  AudioEngine:current_backend_name())

-- Listing plug-ins is safe only once a session is open.
local wanted = {}
for _, n in ipairs(lists.info or {}) do wanted[n] = true end
if next(wanted) then
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if wanted[p.name] then
      emit("plugininfo", p.name, ARDOUR.PluginType.VST3 == p.type and "VST3" or
        (ARDOUR.PluginType.LV2 == p.type and "LV2" or tostring(p.type)), p.unique_id,
        p.n_inputs:n_audio(), p.n_outputs:n_audio(), p.category, p.creator)
    end
  end
end

local inserts = {}
for _, entry in ipairs(lists.track or {}) do
  local f = split(entry, "|")
  local name, kind, plugin = f[1], f[2], f[3]
  local tl = Session:new_audio_track(2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true)
  if tl:size() ~= 1 then
    abort("cannot add track " .. name)
  end
  local track = tl:front()
  emit("track", name, track:n_inputs():n_audio(), track:n_outputs():n_audio())
  if plugin ~= "-" then
    local proc = ARDOUR.LuaAPI.new_plugin(Session, plugin, plugin_type(kind), "")
    if proc:isnil() then
      emit("insert", name, "failed", "new_plugin found no " .. kind .. " plug-in named " .. plugin)
    else
      local rc = track:add_processor_by_index(proc, 0, nil, true)
      if rc ~= 0 then
        emit("insert", name, "failed", "add_processor_by_index returned " .. tostring(rc))
      else
        local pi = proc:to_insert()
        emit("insert", name, "ok", proc:display_name(), pi:input_streams():n_audio(),
          pi:output_streams():n_audio(), proc:active() and "active" or "inactive")
        inserts[name] = proc
        emit_parameters(name, proc)
      end
    end
  end
end

-- Factory programs reach Ardour as presets of the plug-in instance.
for _, entry in ipairs(lists.preset or {}) do
  local f = split(entry, "|")
  local proc = inserts[f[1]]
  if proc then
    local pr = proc:to_insert():plugin(0):preset_by_label(f[2])
    if pr then
      emit("preset", f[1], pr.label, pr.uri)
    end
  end
end

for _, entry in ipairs(lists.program or {}) do
  local f = split(entry, "|")
  local proc = inserts[f[1]]
  if not proc then
    abort("no plug-in on track " .. f[1] .. " to switch programs of")
  end
  local plug = proc:to_insert():plugin(0)
  local pr = plug:preset_by_label(f[2])
  if pr then
    emit("program", f[1], f[2], plug:load_preset(pr) and "ok" or "failed")
    -- The plug-in applies a program switch with its next processing block.
    ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)
    emit_parameters(f[1], proc)
  else
    emit("program", f[1], f[2], "missing")
  end
end

for _, entry in ipairs(lists.set or {}) do
  local f = split(entry, "|")
  local proc = inserts[f[1]]
  if not proc then
    abort("no plug-in on track " .. f[1] .. " to set")
  end
  local which, value = tonumber(f[2]) or control_index(proc, f[2]), tonumber(f[3])
  if not which then
    abort("no control labelled " .. f[2] .. " on track " .. f[1])
  end
  local ok = ARDOUR.LuaAPI.set_processor_param(proc, which, value)
  local now = ARDOUR.LuaAPI.get_processor_param(proc, which, true)
  local port = proc:to_insert():plugin(0):nth_parameter(which, true)
  emit("set", f[1], which, ok and "ok" or "failed", string.format("%.9g", now), port)
end

-- Ardour's bypass of an insert: with a designated bypass control it sets
-- that control and keeps the plug-in running, else it deactivates it.
for _, track in ipairs(lists.bypass or {}) do
  local proc = inserts[track]
  if not proc then
    abort("no plug-in on track " .. track .. " to bypass")
  end
  local which = control_index(proc, "Bypass")
  local value = function()
    return which and string.format("%.9g", ARDOUR.LuaAPI.get_processor_param(proc, which, true)) or "none"
  end
  local before = value()
  proc:to_insert():enable(false)
  emit("bypass", track, which or "none", before, value(), proc:active() and "active" or "inactive")
  proc:to_insert():enable(true)
end

save_session()
close_session()
emit("done")
