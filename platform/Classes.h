#pragma once

// The component model and containers in one include.
#include "platform/Bits.h"
#include "platform/Collection.h"
#include "platform/Component.h"
#include "platform/ComponentList.h"
#include "platform/List.h"
#include "platform/Persistent.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"
