// SPDX-License-Identifier: MIT
// A media plugin as another build would leave it: its interface is not the program's, so
// the program must refuse it before calling anything in its table.

#include <cstdlib>

#include "present/record/media_plugin.h"

namespace {

const char* never() { std::abort(); }

const KelpMediaPlugin table = {
    kelp_media_interface_version + 1,
    never,
    []() -> KelpMediaWriter* { std::abort(); },
    [](KelpMediaWriter*) { std::abort(); },
    [](KelpMediaWriter*, const char*, const char*, const KelpMediaSettings*) { return never(); },
    [](KelpMediaWriter*, const uint32_t*, int) { return never(); },
    [](KelpMediaWriter*, const int16_t*, size_t) { return never(); },
    [](KelpMediaWriter*) { return never(); },
    [](KelpMediaWriter*) { return never(); }};

}  // namespace

extern "C" const KelpMediaPlugin* kelp_media_plugin() { return &table; }
