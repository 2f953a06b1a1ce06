# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=NAME -P embed_text.cmake
# Writes a C++ source defining `extern const char NAME[]` with the text of INPUT.
file(READ ${INPUT} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
file(WRITE ${OUTPUT} "extern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = {${bytes}0x00};\n")
