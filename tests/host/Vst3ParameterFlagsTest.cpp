// What the VST3 tells a host about each parameter, read as a host reads it: the module's
// factory, its component and controller connected, ParameterInfo for every parameter. The
// framework's hosting does this too but keeps the flags to itself.

#include <juce_core/juce_core.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <map>

using namespace Steinberg;

namespace
{
/** Releases a COM pointer when it goes. */
template <typename T>
struct Owned
{
    // Holds one reference that it did not add itself: either a returned pointer or one written
    // through &p by createInstance or queryInterface. A copy would release that reference twice,
    // so each Owned stays where it is declared.
    T* p = nullptr;
    ~Owned()
    {
        if (p != nullptr)
            p->release();
    }
    T* operator->() const { return p; }
};

struct ParameterFlags
{
    juce::String title;
    int32 flags = 0;
    int32 stepCount = 0;
};

// Loads the module, walks it through a host's start-up, copies out the parameter data and shuts
// everything down again. On failure the result is empty and error says which stage stopped it.
std::vector<ParameterFlags> readParameterInfo (const juce::String& bundle, juce::String& error)
{
    // The search is recursive because the library sits in an architecture folder below Contents.
    const auto libraries =
        juce::File (bundle).getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
    // The comma operator sets error first and then yields the empty vector as the return value.
    if (libraries.isEmpty())
        return error = "no library in " + bundle, std::vector<ParameterFlags> {};
    const auto& library = libraries.getFirst();
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror can name it, instead of at some
    // later call. RTLD_LOCAL keeps the module's symbols from being used to resolve those of
    // libraries loaded later.
    void* module = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return error = dlerror(), std::vector<ParameterFlags> {};

    using Entry = bool (*) (void*);
    using Exit = bool (*)();
    using GetFactory = IPluginFactory* (*) ();
    auto moduleEntry = reinterpret_cast<Entry> (dlsym (module, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<Exit> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    std::vector<ParameterFlags> result;
    // ModuleEntry runs last in this chain, so it is called only when all three functions exist. If
    // it refuses, ModuleExit is not called and the library is just closed.
    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! moduleEntry (module))
    {
        error = "not a VST3 module";
        dlclose (module);
        return result;
    }
    {
        // The inner block exists for its end: the Owned objects release there in reverse order,
        // the factory last, while the module's code is still loaded.
        Owned<IPluginFactory> factory { getFactory() };
        Owned<Vst::IComponent> component;
        for (int32 i = 0; factory.p != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            // A factory can list the controller as a class of its own, so the category picks out
            // the audio component.
            if (factory->getClassInfo (i, &info) == kResultOk && juce::String (info.category) == kVstAudioEffectClass)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component.p));
        }
        TUID controllerId {};
        Owned<Vst::IEditController> controller;
        // The component must be initialised before it is asked for its controller's class. Any
        // failed step leaves controller.p null, which ends in the error branch below.
        if (component.p != nullptr && component->initialize (nullptr) == kResultOk
            && component->getControllerClassId (controllerId) == kResultOk)
            factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller.p));
        Owned<Vst::IConnectionPoint> componentPoint, controllerPoint;
        if (controller.p != nullptr && controller->initialize (nullptr) == kResultOk)
        {
            // A successful queryInterface adds a reference, which Owned gives back. An unsupported
            // interface leaves the pointer null.
            component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint.p));
            controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint.p));
        }
        if (componentPoint.p != nullptr && controllerPoint.p != nullptr)
        {
            // Each side is told of the other before any parameter is read, since a controller may
            // depend on its component for the list.
            componentPoint->connect (controllerPoint.p);
            controllerPoint->connect (componentPoint.p);
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                // The title is a fixed UTF-16 array whose character type differs from JUCE's,
                // hence the cast. The String copies the text, so it outlives the module.
                if (controller->getParameterInfo (i, info) == kResultOk)
                    result.push_back ({ juce::String (juce::CharPointer_UTF16 (
                                            reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))),
                                        info.flags, info.stepCount });
            }
            // Teardown mirrors the set-up: disconnect, terminate, release at the end of the block,
            // then ModuleExit and dlclose.
            controllerPoint->disconnect (componentPoint.p);
            componentPoint->disconnect (controllerPoint.p);
        }
        else
            error = "no connected component and controller";
        if (controller.p != nullptr)
            controller->terminate();
        if (component.p != nullptr)
            component->terminate();
    }
    moduleExit();
    dlclose (module);
    return result;
}
} // namespace

// Hosts that read kIsList show a choice's names and step its automation; switches are toggles
// (one step), and the knobs are continuous.
TEST (Vst3Parameters, ChoicesAreListsSwitchesAreTogglesKnobsAreContinuous)
{
    juce::String error;
    const auto parameters = readParameterInfo (NORVA_VST3_BUNDLE, error);
    ASSERT_FALSE (parameters.empty()) << error;

    enum class Kind
    {
        list,
        toggle,
        continuous
    };
    // Keyed by the title a host displays, so renaming a parameter means changing its entry here.
    const std::map<juce::String, Kind> expected {
        { "Drive", Kind::continuous },  { "Bias", Kind::continuous },
        { "Mode", Kind::list },         { "Overdrive", Kind::toggle },
        { "Filter", Kind::toggle },     { "Output Valve", Kind::continuous },
        { "Mix", Kind::continuous },    { "Output", Kind::continuous },
        { "Gain Match", Kind::toggle }, { "Compare (Dry)", Kind::toggle },
        { "Quality", Kind::list },      { "Offline High", Kind::toggle },
        { "A/B", Kind::list },          { "Delta", Kind::toggle },
    };
    int seen = 0;
    for (const auto& p : parameters)
    {
        const auto it = expected.find (p.title);
        if (it == expected.end())
            continue; // the framework's bypass and program parameters
        // The loop visits only what the module reports, so a missing title would pass unnoticed
        // without this count. All 14 expected names must turn up.
        ++seen;
        const bool isList = (p.flags & Vst::ParameterInfo::kIsList) != 0;
        EXPECT_TRUE ((p.flags & Vst::ParameterInfo::kCanAutomate) != 0) << p.title << " can be automated";
        switch (it->second)
        {
            case Kind::list:
                // stepCount is the number of values minus one: three choices give 2, two give 1. A
                // choice of two therefore has the same count as a toggle, and only kIsList tells
                // them apart.
                EXPECT_TRUE (isList && p.stepCount >= 1)
                    << p.title << ": flags " << p.flags << ", steps " << p.stepCount;
                break;
            case Kind::toggle:
                EXPECT_TRUE (! isList && p.stepCount == 1)
                    << p.title << ": flags " << p.flags << ", steps " << p.stepCount;
                break;
            case Kind::continuous:
                EXPECT_TRUE (! isList && p.stepCount == 0)
                    << p.title << ": flags " << p.flags << ", steps " << p.stepCount;
                break;
        }
    }
    EXPECT_EQ (seen, (int) expected.size()) << "parameters the host sees by our names";
}
