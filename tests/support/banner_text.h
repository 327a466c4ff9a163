// What the program shows before it reads the answer, byte for byte, as a user
// sees it: the banner, then the prompt without a line end.
#pragma once

#include <string>

inline const std::string kBannerAndPrompt =
    "Program: Tesmirov\r\n"
    "===========================\r\n"
    "code:\tJorvask\r\n"
    "url:\t\thttps://tesmirov.example.org/\r\n"
    "===========================\r\n"
    ">\r\n"
    "optymalizacja [1-slabo,2-mocno,inny - brak]: ";
