ardour {
	["type"]    = "EditorAction",
	name        = "NORVA Saturator: Stepped Choice Lanes",
	license     = "GPL-3",
	author      = "NORVA",
	description = [[Makes the automation lanes of NORVA Saturator's choices (Mode, Quality, A/B) step
from one choice to the next, on every track and bus of the session, instead of ramping through
the values between two points, where the plug-in would pass through a choice nobody drew. Ardour
ramps every lane that is not an on/off switch, whatever a plug-in declares; it keeps the lane's
style in the session, so running this once per session is enough (again after adding a NORVA
Saturator to another track).]]
}

function factory () return function ()
	local CHOICES = { ["Mode"] = true, ["Quality"] = true, ["A/B"] = true }
	local lanes = 0
	for route in Session:get_routes ():iter () do
		local i = 0
		while true do
			local proc = route:nth_plugin (i)
			if proc:isnil () then break end
			local insert = proc:to_insert ()
			if not insert:isnil () and insert:plugin (0):name () == "NORVA Saturator" then
				local a = proc:to_automatable ()
				for p in a:all_automatable_params ():iter () do
					local c = a:automation_control (p, false)
					if not c:isnil () and CHOICES[c:desc ().label] then
						if c:alist ():set_interpolation (Evoral.InterpolationStyle.Discrete) then
							lanes = lanes + 1
						end
					end
				end
			end
			i = i + 1
		end
	end
	print (string.format ("NORVA Saturator: %d choice lanes step", lanes))
end end
