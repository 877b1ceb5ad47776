-- Phase: open a session, check that every track plays its region, export the
-- given range through the master bus with the test's own export preset, and
-- report each plug-in insert's DSP statistics for that export.
-- Options: lib=<common.lua> session=<dir> name=<name> preset=<uuid> folder=<dir>
--   export=<file name without extension> samples=<range length>
for _, a in ipairs(arg or {}) do
  local lib = a:match("^lib=(.*)$")
  if lib then dofile(lib) end
end
local opt = options()

open_session(opt.session, opt.name)

local procs = {}
for route in Session:get_routes():iter() do
  local track = route:to_track()
  if not track:isnil() then
    emit("regions", route:name(), track:playlist():region_list():size())
    for _, proc in ipairs(plugin_inserts(route)) do
      emit("plugin", route:name(), proc:display_name(), proc:active() and "active" or "inactive")
      table.insert(procs, { route:name(), proc })
    end
    -- Ardour 7.3 now and then loads a session without some of its port
    -- connections; a track whose outputs miss the master bus would export
    -- silence. Restore them.
    for c = 0, 1 do
      local port = route:output():audio(c)
      local master = "Master/audio_in " .. (c + 1)
      if not port:connected_to(master) then
        emit("reconnected", route:name(), port:name(), master, port:connect(master) == 0 and "ok" or "failed")
      end
    end
  end
end

local export = Session:simple_export()
if not export:set_preset(opt.preset) then
  abort("export preset " .. opt.preset .. " not found")
end
export:set_folder(opt.folder)
export:set_name(opt.export)
export:set_range(0, tonumber(opt.samples))
if not export:check_outputs() then
  abort("the master bus has no outputs to export")
end
-- Statistics cover the export only.
for _, entry in ipairs(procs) do entry[2]:to_insert():clear_stats() end
local ok = export:run_export()
for _, entry in ipairs(procs) do emit_stats(entry[1], entry[2]) end
emit("export", ok and "ok" or "failed")
emit("done")
-- After an export, Ardour 7.3's session teardown often dies of a corrupted
-- heap, with or without plug-ins; the create and inspect phases close their
-- sessions, so leave this one without closing.
os.exit(0)
