-- Phase: open a saved session and report the controls of every plug-in insert.
-- Options: lib=<common.lua> session=<dir> name=<name>
for _, a in ipairs(arg or {}) do
  local lib = a:match("^lib=(.*)$")
  if lib then dofile(lib) end
end
local opt = options()

open_session(opt.session, opt.name)
for route in Session:get_routes():iter() do
  for _, proc in ipairs(plugin_inserts(route)) do
    emit("plugin", route:name(), proc:display_name(), proc:active() and "active" or "inactive")
    emit_parameters(route:name(), proc)
    emit_shown(route:name(), proc)
  end
end
close_session()
emit("done")
