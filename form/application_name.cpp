/*
 * Holds the role choice shared by the form, with the suffix empty until one is set.
 */
#include "form/application_name.h"

int BARNUM = 1;
std::array<char, 10> FILE_EXT{};
