ardour {
	["type"]    = "dsp",
	name        = "NORVA Session Test Capture",
	category    = "Utility",
	license     = "MIT",
	author      = "NORVA",
	description = [[Keeps the first channel of what passes through, for the session tests: heard while the transport plays, where recording would change what the host does.]]
}

-- Shared memory: slot 1 counts the samples kept, the rest hold them (at most 6 s).

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

local capacity = 0

function dsp_init (rate)
	capacity = 6 * rate
	self:shmem ():allocate (capacity + 1)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	local kept = self:shmem ():to_float (0):array ()
	local count = math.floor (kept[1])
	local input = ins[1]:array ()
	for s = 1, n_samples do
		if count >= capacity then break end
		count = count + 1
		kept[count + 1] = input[s]
	end
	kept[1] = count
	for c = 1, #outs do
		if not ins[c]:sameinstance (outs[c]) then
			ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples)
		end
	end
end
