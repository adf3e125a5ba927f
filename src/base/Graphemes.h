#pragma once
// Cutting a text the user wrote or saved (a title, a note, a command, a file name) down to a size
// without splitting what a reader sees as one character: a surrogate pair, a letter and its
// combining marks, a flag, an emoji sequence.
#include <QString>

enum class TextMeasure {
    utf16Units, // QString::size()
    utf8Bytes,  // the size of the text as a file name on disk
    graphemes,  // user-perceived characters
};

// The longest start of text that ends between two user-perceived characters and is at most limit
// long in measure; text itself when it fits, empty when even its first character is too long.
QString cutAtGrapheme(const QString &text, qsizetype limit, TextMeasure measure = TextMeasure::utf16Units);
// The longest end of text of at most limit UTF-16 units that starts between two characters.
QString tailAtGrapheme(const QString &text, qsizetype limit);
