#pragma once

// Everything a program needs to host AviUtl input, output and filter plug-ins.

#include "kestrom/aviutl/plugins/filter_plugin.hpp"
#include "kestrom/aviutl/plugins/input_plugin.hpp"
#include "kestrom/aviutl/plugins/output_plugin.hpp"
#include "kestrom/aviutl/plugins/plugin_log.hpp"
#include "kestrom/aviutl/plugins/types.hpp"
