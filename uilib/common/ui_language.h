// The language of the toolkit's own texts. The program speaks Russian to its
// operator; the stock buttons of message boxes, the file dialog and the other
// texts that wxWidgets and GTK write themselves follow the process locale,
// which on the car's computers is often C.UTF-8. UseRussianTexts makes them
// Russian whatever the locale of the process is.
#pragma once

#include <string>

struct VRussianTexts
{
    // wxWidgets' Russian catalogue was found and installed.
    bool catalogue = false;
    // The C library's message locale now in force for GTK ("ru_RU.UTF-8"),
    // empty when no Russian locale is installed on the machine: GTK's own
    // texts then stay in the language of the process locale.
    std::string messageLocale;
};

// Installs wxWidgets' Russian translations and sets the C library's message
// category (LC_MESSAGES) to a Russian locale; the other categories, the
// numbers' among them, stay as they are. The language list of the variable
// LANGUAGE, which comes before the message locale, becomes Russian. The
// cancel button of GTK's stock reads "Отмена", as every dialog of the
// program calls it. GUI thread, once at start-up (after the toolkit is
// initialised).
VRussianTexts UseRussianTexts();
