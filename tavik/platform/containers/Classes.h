#pragma once

/// \file
/// The component model and containers in one include.
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/components/Collection.h>
#include <tavik/platform/components/Component.h>
#include <tavik/platform/components/Persistent.h>
#include <tavik/platform/containers/Bits.h>
#include <tavik/platform/containers/ComponentList.h>
#include <tavik/platform/containers/List.h>
#include <tavik/platform/containers/StringList.h>
