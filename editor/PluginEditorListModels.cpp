#include "editor/PluginEditor.h"

// The three lists read the rows the window cached at its last refresh.

int OrvalisAudioProcessorEditor::LibraryListModel::getNumRows()
{
    return (int)editor->libraries.size();
}

void OrvalisAudioProcessorEditor::LibraryListModel::paintListBoxItem(int, juce::Graphics&, int, int, bool) {}

int OrvalisAudioProcessorEditor::SearchListModel::getNumRows()
{
    return (int)editor->searchResults.size();
}

void OrvalisAudioProcessorEditor::SearchListModel::paintListBoxItem(int, juce::Graphics&, int, int, bool) {}

int OrvalisAudioProcessorEditor::MainPresetListModel::getNumRows()
{
    return (int)editor->mainPresetResults.size();
}

void OrvalisAudioProcessorEditor::MainPresetListModel::paintListBoxItem(int, juce::Graphics&, int, int, bool)
{
}
