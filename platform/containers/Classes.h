#pragma once

// The component model and containers in one include.
#include "platform/base/SysUtils.h"
#include "platform/components/Collection.h"
#include "platform/components/Component.h"
#include "platform/components/Persistent.h"
#include "platform/containers/Bits.h"
#include "platform/containers/ComponentList.h"
#include "platform/containers/List.h"
#include "platform/containers/StringList.h"
