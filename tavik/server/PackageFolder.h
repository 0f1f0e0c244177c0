#include <tavik/platform/packagefiles/PackageFolder.h> // moved there
