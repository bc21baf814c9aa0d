#pragma once

// Opens the plug-in window on a processor of its own, as a host does, and finds controls by the
// member names they carry as component IDs.

#include "editor/PluginEditor.h"
#include "editor/PluginEditorShared.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

class EditorWindow
{
public:
    EditorWindow() : editor(dynamic_cast<OrvalisAudioProcessorEditor*>(processor.createEditor())) {}

    juce::Component& find(const juce::String& id) const
    {
        auto* child = editor->findChildWithID(id);
        if (child == nullptr)
            throw std::runtime_error(("no control " + id).toStdString());
        return *child;
    }

    juce::Image snapshot() const
    {
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    }

    OrvalisAudioProcessor processor;
    std::unique_ptr<OrvalisAudioProcessorEditor> editor;
};

// Restores the default theme when a test that switched it ends, whatever happened in it.
struct ScopedTheme
{
    explicit ScopedTheme(int theme) { OrvalisAudioProcessor::setTheme(theme); }
    ~ScopedTheme() { OrvalisAudioProcessor::setTheme(0); }
};

// Lets queued messages (change notifications, attachment updates) reach their targets.
inline void runMessageLoopFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// Runs the message loop until the processor's background restore has finished and the window has
// had its refresh; false when it takes longer than any file of a test should.
// Pumps the message loop until the import worker has nothing left; false after 30 s.
inline bool waitForImports(OrvalisAudioProcessor& processor)
{
    for (int wait = 0; wait < 3000 && processor.isImportInProgress(); ++wait)
        runMessageLoopFor(10);
    runMessageLoopFor(ImportProgressDisplay::refreshIntervalMs + 50);
    return !processor.isImportInProgress();
}

inline bool waitForRestore(OrvalisAudioProcessor& processor)
{
    for (int wait = 0; wait < 500; ++wait)
    {
        runMessageLoopFor(10);
        const auto snapshot = processor.getUiSnapshot();
        if (!snapshot.restoreInProgress && snapshot.hasLoadedInstrument)
        {
            runMessageLoopFor(30);
            return true;
        }
    }
    return false;
}

// The alert the window opened, if any: alerts are desktop windows of their own.
inline juce::AlertWindow* findOpenAlert()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*>(desktop.getComponent(i)))
            return alert;
    return nullptr;
}
