#pragma once
// Installs the program's and Qt's translations for the interface language (Chinese,
// Turkish or Russian; English installs none) from the program directory, and keeps
// the language as the local configuration item CFG_ITEM_LANGUAGE.

void loadLanguageTranslators(int reserved = 0);
