ardour {
	["type"]    = "dsp",
	name        = "NORVA Session Test Tone",
	category    = "Utility",
	license     = "MIT",
	author      = "NORVA",
	description = [[A steady sine on every output, replacing the input, for the session tests.]]
}

-- The level is exact from the first sample and the phase runs on across blocks and across
-- changes of the saturator under test, so any jump in the recorded output is the plug-in's.

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_params ()
	return
	{
		{ ["type"] = "input", name = "Frequency", min = 20, max = 4000, default = 220, unit = "Hz" },
		{ ["type"] = "input", name = "Level", min = -60, max = 0, default = -12, unit = "dB" },
	}
end

local rate = 48000
local phase = 0

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	local inc = ctrl[1] / rate
	local amp = ARDOUR.DSP.dB_to_coefficient (ctrl[2])
	local block = {}
	for s = 1, n_samples do
		block[s] = amp * math.sin (2 * math.pi * phase)
		phase = phase + inc
		if phase >= 1 then phase = phase - 1 end
	end
	for c = 1, #outs do
		outs[c]:set_table (block, n_samples)
	end
end
