#pragma once

// Which of the catalogue's texts the program shows: its English names and descriptions in an
// English program, the Chinese ones otherwise (and wherever the catalogue has no English).

namespace corvell {

// True when the installed translation asks for the catalogue's English texts. The translation
// says so itself (its text for a marker is "en"), so the choice follows the language of every
// other text without a setting of its own.
bool CatalogueInEnglish();

}  // namespace corvell
