#pragma once
// Digit test for the numbers typed into the web console's forms.

// 1 when `text` is not null and every character is a decimal digit (the empty text gives 1).
int IsNumber(const char* text);
