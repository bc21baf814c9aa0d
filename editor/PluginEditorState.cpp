#include "editor/PluginEditor.h"

void OrvalisAudioProcessorEditor::refreshFromProcessor() {}
