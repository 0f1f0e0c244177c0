#include <tavik/platform/packagefiles/PackageMetadata.h> // moved there
