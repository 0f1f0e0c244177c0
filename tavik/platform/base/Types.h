#include <tavik/platform/base/Rect.h> // its former name
