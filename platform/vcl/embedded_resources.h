#pragma once
// Data files built into the program (see cmake/embed.cmake); empty when absent.
#include <string_view>

std::string_view EmbeddedResource(std::string_view name);
