// The plain mode's listing of the completion candidates below the line, in columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/keyboard.h"

// Above this many candidates the shell asks before it lists them.
inline constexpr std::size_t kListingQueryItems = 100;

// The rows of the listing for a screen `cols` wide: the names shown through visible(), down
// the columns in the order given, every column as wide as the widest name and two blanks apart,
// no blank at a row's end. One name a row when even the widest does not fit beside another.
std::vector<std::string> listing_rows(const std::vector<std::string>& names, int cols);

// The listing asks first: more than kListingQueryItems names, or more rows than the screen has
// below the question.
bool listing_asks(std::size_t count, std::size_t rows, int screen_rows);

// Writes the listing from the start of the row below the cursor, asking first (and reading the
// answer from `keyboard`) when listing_asks; the cursor is left at the start of a fresh row.
void print_listing(Keyboard& keyboard, const std::vector<std::string>& names);
