#pragma once

#include <memory>

// Shared ownership, for the objects that several owners hold at once (a ball and its rings).
template <typename T>
using ofPtr = std::shared_ptr<T>;
