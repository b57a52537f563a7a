# Turns a text file into one for Windows users: overstrikes removed (bold
# and underlining as formatters print them: the character or an underscore,
# a backspace, the character), CR LF line ends.
#   cmake -DIN=FILE -DOUT=FILE -P dos_text.cmake
file(READ ${IN} text)
string(ASCII 8 backspace)
string(REGEX REPLACE "[^\n]${backspace}" "" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
