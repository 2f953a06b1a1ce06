# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=NAME -P embed_binary.cmake
# Writes a C++ source defining `extern const unsigned char NAME[]` with the bytes of INPUT and
# `extern const unsigned long NAME_SIZE` with their count.
file(READ ${INPUT} content HEX)
string(LENGTH "${content}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
file(WRITE ${OUTPUT}
     "extern const unsigned char ${SYMBOL}[];\nextern const unsigned long ${SYMBOL}_SIZE;\n"
     "const unsigned char ${SYMBOL}[] = {${bytes}};\nconst unsigned long ${SYMBOL}_SIZE = ${size};\n")
