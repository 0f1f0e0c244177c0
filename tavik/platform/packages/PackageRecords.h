#include <tavik/platform/packagefiles/PackageRecords.h> // moved there
