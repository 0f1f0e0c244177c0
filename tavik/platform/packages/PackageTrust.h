#include <tavik/platform/trust/PackageTrust.h> // moved there
