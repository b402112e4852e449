# The product's DSP (source/dsp), relative to source/: one list, compiled into the plug-in's shared
# code (source/CMakeLists.txt) and into the aarch64 test build (tests/aarch64/CMakeLists.txt).
set(NORVA_DSP_SOURCES
    dsp/Valve.cpp
    dsp/ValveKernels.cpp
    dsp/Oversampler.cpp
    dsp/OversamplerKernels.cpp
    dsp/MinimumPhaseOversampler.cpp
    dsp/MinimumPhaseKernels.cpp
    dsp/LatencyAllpass.cpp
    dsp/RenderChain.cpp
    dsp/chain/DryPath.cpp
    dsp/chain/ValveStage.cpp
    dsp/chain/QualitySwitch.cpp
    dsp/chain/MixMatchTrim.cpp
    dsp/chain/WriteOutput.cpp)

# The valve's memoryless passes vectorise only when GCC may if-convert their clamps, which it
# refuses while floating-point traps are deemed observable. Nothing here reads the FP flags, and
# this changes no result (unlike -ffast-math, which the product never uses).
set(NORVA_DSP_WITHOUT_TRAPPING_MATH dsp/Valve.cpp dsp/ValveKernels.cpp)
