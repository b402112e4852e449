-- One step of a session test, run by ardour7-lua or ardour8-lua (headless Ardour, Dummy backend):
--   ardour7-lua session.lua STEP FORMAT WORK_DIR FACTS_FILE
-- STEP is one of the names in `steps` below. Each step opens or creates its own session under
-- WORK_DIR, plays the test tone through the saturator on track "src", records that track's
-- output on track "rec", and appends what it measured or did to FACTS_FILE (tab-separated
-- lines, read by judge.py). Reopening always happens in a fresh process, as after a restart.

local step, format, work, facts_path = arg[1], arg[2], arg[3], arg[4]
assert (step and format and work and facts_path, "usage: session.lua STEP FORMAT WORK_DIR FACTS_FILE")
local seq = step:gsub ("%-create$", ""):gsub ("%-reopen$", "") -- the sequence, named as its session

local PLUGIN_NAME = "NORVA Saturator"
local LV2_URI     = "urn:norva:saturator"
local TONE_NAME   = "NORVA Session Test Tone"
local RATE        = 48000
local TONE_HZ     = 220
local TONE_DB     = -24 -- low enough that the settings compared below differ by 9 dB or more
local TAKE_SECONDS = 1.2

-- The product's parameters as the host names them, with their plain ranges.
local PARAMS = {
	{ id = "drive",      label = "Drive",         min = 0,   max = 10 },
	{ id = "bias",       label = "Bias",          min = 0,   max = 10 },
	{ id = "mode",       label = "Mode",          min = 0,   max = 2 }, -- Triode, Pentode, Wild
	{ id = "overdrive",  label = "Overdrive",     min = 0,   max = 1 },
	{ id = "filter",     label = "Filter",        min = 0,   max = 1 },
	{ id = "out_level",  label = "Output Valve",  min = 0,   max = 10 },
	{ id = "mix",        label = "Mix",           min = 0,   max = 100 },
	{ id = "output",     label = "Output",        min = -24, max = 24 },
	{ id = "gain_match", label = "Gain Match",    min = 0,   max = 1 },
	{ id = "compare",    label = "Compare (Dry)", min = 0,   max = 1 },
	{ id = "quality",    label = "Quality",       min = 0,   max = 2 }, -- Live, Standard, High
	{ id = "ab",         label = "A/B",           min = 0,   max = 1 }, -- A, B
	{ id = "delta",      label = "Delta",         min = 0,   max = 1 },
}
local MODE = { Triode = 0, Pentode = 1, Wild = 2 }

local facts = assert (io.open (facts_path, "a"))
local function fact (...)
	local fields = { ... }
	for i = 1, #fields do fields[i] = tostring (fields[i]) end
	facts:write (table.concat (fields, "\t"), "\n")
	facts:flush ()
end

-- Whether predicate came true within limit seconds.
local function comes_true (limit, predicate)
	local waited = 0
	while not predicate () do
		if waited >= limit then return false end
		sleep (0.02)
		waited = waited + 0.02
	end
	return true
end

local function wait_for (what, limit, predicate)
	if not comes_true (limit, predicate) then error ("timed out waiting for " .. what) end
end

---------------------------------------------------------------------------------------------
-- The plug-in under test, exactly one, from the bundle the harness installed.

local function plugin_type ()
	if format == "VST3" then return ARDOUR.PluginType.VST3 end
	if format == "LV2" then return ARDOUR.PluginType.LV2 end
	error ("unknown format " .. format)
end

local function check_single_plugin ()
	local found = 0
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.type == plugin_type () and p.name == PLUGIN_NAME then found = found + 1 end
	end
	if found ~= 1 then
		error (string.format ("Ardour sees %d %s plug-ins named %s (expected exactly the bundle under test)", found, format, PLUGIN_NAME))
	end
end

local function new_saturator ()
	local id = (format == "LV2") and LV2_URI or PLUGIN_NAME
	local proc = ARDOUR.LuaAPI.new_plugin (Session, id, plugin_type (), "")
	if proc:isnil () then error ("Ardour could not instantiate " .. id) end
	return proc
end

---------------------------------------------------------------------------------------------
-- The session: "src" runs the tone into the saturator, "rec" records src's output.

local src, rec, saturator

local function find_saturator (route)
	for i = 0, 16 do
		local p = route:nth_plugin (i)
		if p:isnil () then break end
		if p:name () == PLUGIN_NAME then return p end
	end
	error ("no " .. PLUGIN_NAME .. " on track " .. route:name ())
end

local function arm_recorder ()
	rec:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
end

local function build_session (name)
	local s = create_session (work .. "/" .. name, name, RATE)
	if not s then error ("could not create session " .. name) end
	check_single_plugin ()
	src = Session:new_audio_track (2, 2, nil, 1, "src", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	rec = Session:new_audio_track (2, 2, nil, 1, "rec", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

	local tone = ARDOUR.LuaAPI.new_plugin (Session, TONE_NAME, ARDOUR.PluginType.Lua, "")
	if tone:isnil () then error ("the test tone script is not installed") end
	src:add_processor_by_index (tone, 0, nil, true)
	ARDOUR.LuaAPI.set_processor_param (tone, 0, TONE_HZ)
	ARDOUR.LuaAPI.set_processor_param (tone, 1, TONE_DB)

	saturator = new_saturator ()
	if src:add_processor_by_index (saturator, 1, nil, true) ~= 0 then error ("could not insert the plug-in") end

	rec:input ():disconnect_all (nil)
	for c = 0, 1 do
		rec:input ():audio (c):connect (src:output ():audio (c):name ())
	end
	arm_recorder ()
end

local function open_session (name)
	local s = load_session (work .. "/" .. name, name)
	if not s then error ("could not load session " .. name) end
	check_single_plugin ()
	src = Session:route_by_name ("src"):to_track ()
	rec = Session:route_by_name ("rec"):to_track ()
	saturator = find_saturator (src)
	arm_recorder ()
end

local function save ()
	if Session:save_state ("", false, false, false, false, false) ~= 0 then error ("saving failed") end
end

---------------------------------------------------------------------------------------------
-- Host-side parameter access, in the product's plain units.

local function control_for (label)
	local a = saturator:to_automatable ()
	for p in a:all_automatable_params ():iter () do
		local c = a:automation_control (p, false)
		if not c:isnil () and c:desc ().label == label then return c, p end
	end
	error ("the host shows no control labelled " .. label)
end

local function param_spec (id)
	for _, s in ipairs (PARAMS) do if s.id == id then return s end end
	error ("unknown parameter " .. id)
end

-- Controls span the range the plug-in declares: plain for LV2, normalised for VST3.
local function control_value (c, id, value)
	local s, d = param_spec (id), c:desc ()
	return d.lower + (value - s.min) / (s.max - s.min) * (d.upper - d.lower)
end

local function set_param (id, value)
	local c = control_for (param_spec (id).label)
	c:set_value (control_value (c, id, value), PBD.GroupControlDisposition.NoGroup)
	fact ("set", step, id, value)
end

local function record_host_params (tag)
	for _, s in ipairs (PARAMS) do
		local c = control_for (s.label)
		local d = c:desc ()
		local v = s.min + (c:get_value () - d.lower) / (d.upper - d.lower) * (s.max - s.min)
		fact ("host", seq, tag, s.id, string.format ("%.4f", v))
	end
	local plug = saturator:to_insert ():plugin (0)
	local lp = plug:last_preset ()
	fact ("host-preset", seq, tag, lp.valid and lp.label or "")
end

local function load_host_preset (label)
	local plug = saturator:to_insert ():plugin (0)
	local ps = plug:preset_by_label (label)
	if not ps then error ("the host lists no preset " .. label) end
	if not plug:load_preset (ps) then error ("the host failed to load preset " .. label) end
	fact ("host-loaded", step, label, ps.uri)
end

---------------------------------------------------------------------------------------------
-- Recording a take of src's output.

local function source_path (region)
	return region:to_audioregion ():source (0):to_filesource ():path ()
end

-- `during` (optional) runs while recording and returns when the take may stop.
local function take (name, during)
	local known = {}
	for r in rec:playlist ():region_list ():iter () do known[source_path (r)] = true end

	arm_recorder ()
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_for ("recording to start", 5, function () return Session:actively_recording () end)
	if during then during () else sleep (TAKE_SECONDS) end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_for ("the transport to stop", 5, function () return not Session:transport_rolling () end)

	local found
	wait_for ("the take's region", 5, function ()
		for r in rec:playlist ():region_list ():iter () do
			if not known[source_path (r)] then found = r return true end
		end
		return false
	end)
	fact ("take", seq, name, source_path (found), found:position ():samples (), found:length ():samples ())
end

local function mark (label)
	fact ("mark", seq, label, Session:transport_sample ())
end

---------------------------------------------------------------------------------------------

local steps = {}

-- preset-edit: a factory preset loaded by the host, then edited: the edits are what reopens.
steps["preset-edit-create"] = function ()
	build_session ("preset-edit")
	sleep (0.3)
	record_host_params ("fresh")
	load_host_preset ("Guitar: Fuzz Wall")
	sleep (0.3)
	record_host_params ("preset")
	take ("preset")
	set_param ("drive", 2)
	set_param ("mix", 50)
	set_param ("overdrive", 0)
	set_param ("output", -6)
	sleep (0.3)
	record_host_params ("edited")
	take ("edited")
	save ()
end

-- Reopening a saved session: a take first, before anything reads the host's controls.
local function reopen (name)
	open_session (name)
	sleep (0.3)
	take ("reopened")
	record_host_params ("reopened")
	save ()
end

steps["preset-edit-reopen"] = function () reopen ("preset-edit") end

-- plain-edit: edits without any preset.
local PLAIN_EDITS = { { "drive", 6.5 }, { "bias", 3.5 }, { "mode", MODE.Wild }, { "filter", 1 }, { "out_level", 6 },
                      { "mix", 80 }, { "output", -3 } }

local function make_plain_edits (but)
	for _, e in ipairs (PLAIN_EDITS) do
		if e[1] ~= but then set_param (e[1], e[2]) end
	end
end

steps["plain-edit-create"] = function ()
	build_session ("plain-edit")
	sleep (0.3)
	take ("default")
	make_plain_edits ()
	sleep (0.3)
	record_host_params ("edited")
	take ("edited")
	save ()
end

steps["plain-edit-reopen"] = function () reopen ("plain-edit") end

-- release: a session a released build saved (tests/fixtures/ardour/); the create step made the
-- fixture, with that release's plug-in: plain-edit's edits but Output, whose automation lane
-- ramps it from -20 to 0 dB across the edited take. Reopened by this build, the lane still plays
-- (the LV2's lane is on the property it had then, now "Output (old automation)"), and the take
-- is made over the same stretch of the timeline. The LV2's port controls are ones that
-- release did not have: the host keeps them at their defaults, and the plug-in tells its
-- values through the properties.
steps["release-create"] = function ()
	build_session ("release")
	sleep (0.3)
	take ("default")
	make_plain_edits ("output")
	local c = control_for ("Output")
	local from = Session:transport_sample ()
	local l = c:alist ()
	l:add (Temporal.timepos_t (from), control_value (c, "output", -20), false, false)
	-- Flat for the take's last 0.4 s: the value saved, wherever the transport stops, is 0 dB.
	l:add (Temporal.timepos_t (from + math.floor ((TAKE_SECONDS - 0.4) * RATE)), control_value (c, "output", 0),
	       false, false)
	c:set_automation_state (ARDOUR.AutoState.Play)
	sleep (0.3)
	take ("edited")
	save ()
end

steps["release-reopen"] = function ()
	open_session ("release")
	-- Back to where the edited take began (the latest region on the recording track).
	local at = 0
	for r in rec:playlist ():region_list ():iter () do at = math.max (at, r:position ():samples ()) end
	Session:request_locate (at, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	wait_for ("the locate", 5, function () return Session:transport_sample () == at end)
	sleep (0.3)
	take ("reopened")
	record_host_params ("reopened")
	save ()
	if format == "LV2" then
		for _, s in ipairs (PARAMS) do
			local c = control_for (s.label .. " (old automation)")
			local d = c:desc ()
			fact ("host", seq, "properties", s.id,
			      string.format ("%.4f", s.min + (c:get_value () - d.lower) / (d.upper - d.lower) * (s.max - s.min)))
		end
	end
end

-- ab-slots: slot A edited, slot B chosen and edited, all through the host's controls; both slots
-- must come back. The switch may wait for the plug-in's message thread (it swaps there).
steps["ab-slots-create"] = function ()
	build_session ("ab-slots")
	sleep (0.3)
	set_param ("drive", 6.5)
	sleep (0.3)
	set_param ("ab", 1)
	sleep (0.5)
	record_host_params ("switched")
	set_param ("drive", 2)
	set_param ("mode", MODE.Wild)
	sleep (0.3)
	save ()
end

steps["ab-slots-reopen"] = function () reopen ("ab-slots") end

-- switches: changes while the tone plays, each marked with the transport position it was made at.
steps["switches"] = function ()
	build_session ("switches")
	set_param ("mode", MODE.Pentode)
	set_param ("filter", 1)
	sleep (0.3)
	local gap = 0.6
	take ("switches", function ()
		sleep (gap)
		mark ("Pentode->Wild")   set_param ("mode", MODE.Wild)     sleep (gap)
		mark ("Wild->Triode")    set_param ("mode", MODE.Triode)   sleep (gap)
		mark ("Overdrive on")    set_param ("overdrive", 1)        sleep (gap)
		mark ("Filter off")      set_param ("filter", 0)           sleep (gap)
	end)
end

-- quality: the oversampling changed while a recorded tone plays back (not while recording:
-- only then does Ardour move the track's playback to the new latency). What the saturator
-- puts out is kept by a capture script after it; the sample count at each change is marked.
steps["quality"] = function ()
	build_session ("quality")
	take ("tone", function () sleep (3.5) end) -- the tone, recorded on "rec", plays back below
	src:remove_processor (saturator, nil, true)
	rec:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	rec:input ():disconnect_all (nil)
	saturator = new_saturator ()
	if rec:add_processor_by_index (saturator, 0, nil, true) ~= 0 then error ("could not insert the plug-in") end
	-- The capture must hear the saturator's output: added before the saturator showed in the
	-- track's list, it landed first now and then.
	wait_for ("the saturator on the track", 5, function ()
		local first = rec:nth_plugin (0)
		return not first:isnil () and first:name () == PLUGIN_NAME
	end)
	local function order ()
		local names = {}
		for i = 0, 8 do
			local p = rec:nth_plugin (i)
			if p:isnil () then break end
			names[#names + 1] = p:name ()
		end
		return names
	end
	-- Once, on a machine busy with a build, the capture did not stand right after the saturator
	-- within 5 s though asked for that place (Ardour 7, the LV2); it is then taken out and put
	-- in again, and the order Ardour made is kept as a fact.
	local capture
	for attempt = 1, 3 do
		capture = ARDOUR.LuaAPI.new_plugin (Session, "NORVA Session Test Capture", ARDOUR.PluginType.Lua, "")
		if capture:isnil () then error ("the capture script is not installed") end
		if rec:add_processor_by_index (capture, 1, nil, true) ~= 0 then error ("could not insert the capture") end
		if comes_true (5, function ()
			local names = order ()
			return names[1] == PLUGIN_NAME and names[2] == "NORVA Session Test Capture"
		end) then
			break
		end
		fact ("chain-retry", seq, attempt, table.concat (order (), " > "))
		rec:remove_processor (capture, nil, true)
		capture = nil
		sleep (0.5)
	end
	if not capture then error ("Ardour would not put the capture after the saturator: " .. table.concat (order (), " > ")) end
	fact ("chain", seq, table.concat (order (), " > "))
	sleep (0.5)

	local kept = capture:to_insert ():plugin (0):to_luaproc ():shmem ()
	Session:goto_start (false)
	sleep (0.3)
	kept:clear ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_for ("playback to start", 5, function () return Session:transport_rolling () end)
	local samples = kept:to_float (0):array ()
	sleep (0.8)
	fact ("capture-mark", seq, "Standard->Live", math.floor (samples[1]))
	set_param ("quality", 0)
	sleep (1.0)
	fact ("capture-mark", seq, "Live->High", math.floor (samples[1]))
	set_param ("quality", 2)
	sleep (1.0)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_for ("the transport to stop", 5, function () return not Session:transport_rolling () end)

	local path = work .. "/quality-capture.raw"
	local f = assert (io.open (path, "wb"))
	local count = math.floor (samples[1])
	for i = 1, count do f:write (string.pack ("<f", samples[i + 1])) end
	f:close ()
	fact ("capture", seq, path, count)
end

-- stepped-lanes: the Lua action we ship makes the choices' lanes step, Ardour keeps that in
-- the session, and an automated choice then jumps from one drawn point to the next.
local STEPPED_IDS = { "mode", "quality", "ab", "drive" } -- drive: a knob, left to ramp

local function record_lanes (tag)
	for _, id in ipairs (STEPPED_IDS) do
		local c = control_for (param_spec (id).label)
		fact ("lane", seq, tag, id, c:alist ():interpolation ()) -- 0: Evoral's Discrete
	end
end

steps["stepped-lanes-create"] = function ()
	build_session ("stepped-lanes")
	record_lanes ("fresh")
	local action = os.getenv ("NORVA_STEPPED_ACTION")
	if not action then error ("NORVA_STEPPED_ACTION names no action script") end
	function ardour (_) end -- the script's header, which only Ardour's script manager reads
	dofile (action)
	factory () ()
	record_lanes ("action")
	-- Mode drawn from Triode (one second in) to Wild (two seconds in), read half-way.
	local c = control_for ("Mode")
	local d = c:desc ()
	local rate = Session:nominal_sample_rate ()
	local l = c:alist ()
	l:add (Temporal.timepos_t (rate), d.lower, false, false)
	l:add (Temporal.timepos_t (2 * rate), d.upper, false, false)
	local half_way = l:eval (Temporal.timepos_t (math.floor (1.5 * rate)))
	fact ("lane-value", seq, "mode", string.format ("%.4f", 2 * (half_way - d.lower) / (d.upper - d.lower)))
	save ()
end

steps["stepped-lanes-reopen"] = function ()
	open_session ("stepped-lanes")
	record_lanes ("reopened")
end

-- host-view: what Ardour makes of each parameter and of the bundled presets.
steps["host-view"] = function ()
	build_session ("host-view")
	local a = saturator:to_automatable ()
	for _, spec in ipairs (PARAMS) do
		local c = control_for (spec.label)
		local d = c:desc ()
		fact ("descriptor", seq, spec.id, tostring (d.toggled), tostring (d.integer_step), tostring (d.enumeration),
		      tostring (c:alist ():interpolation () == 0)) -- Evoral::ControlList::Discrete
	end
	-- A choice as the host names its value (its scale point's label), at the default and at the
	-- last choice.
	local function choice_name (c, p)
		local plug = saturator:to_insert ():plugin (0)
		local _, refs = plug:get_parameter_descriptor (p:id (), ARDOUR.ParameterDescriptor ())
		for label, value in pairs (ARDOUR.LuaAPI.desc_scale_points (refs[2])) do
			if math.abs (value - c:get_value ()) < 1e-3 then return label end
		end
		return "none"
	end
	for _, id in ipairs ({ "mode", "quality" }) do
		local c, p = control_for (param_spec (id).label)
		fact ("choice-name", seq, id, "default", choice_name (c, p))
		set_param (id, 2)
		sleep (0.1)
		fact ("choice-name", seq, id, "last", choice_name (c, p))
	end
	local plug = saturator:to_insert ():plugin (0)
	for _, name in ipairs ({ "Start: Default", "Guitar: Crunch", "FX: Destroyed" }) do
		local pr = plug:preset_by_label (name)
		fact ("preset-kind", seq, name, pr and (pr.user and "user" or "factory") or "missing")
	end
end

---------------------------------------------------------------------------------------------

local run = steps[step]
if not run then error ("unknown step " .. step) end
local ok, err = pcall (run)
if not ok then
	fact ("error", seq, step, (tostring (err):gsub ("[\t\n]", " ")))
	print ("session.lua: " .. step .. ": " .. tostring (err))
end
pcall (close_session)
if ok then fact ("done", step) end -- what the harness judges by, whatever the exit status
facts:close ()
