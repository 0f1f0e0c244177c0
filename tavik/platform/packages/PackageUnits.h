#include <tavik/platform/packagefiles/PackageUnits.h> // moved there
