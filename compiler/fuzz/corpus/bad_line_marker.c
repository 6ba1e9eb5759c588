/*
 * Gives one #line a word for its number, the next no file name.
 */
#line x "file"
#line 5
#pragma once
int x;
