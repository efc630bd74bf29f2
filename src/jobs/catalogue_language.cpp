#include "jobs/catalogue_language.h"

#include <QCoreApplication>

namespace corvell {

bool CatalogueInEnglish() {
  //: "en" where the catalogue's English names and descriptions are to be shown, else unchanged.
  return QCoreApplication::translate("TCatalogue", "CATALOGUE_LANGUAGE") == QLatin1String("en");
}

}  // namespace corvell
