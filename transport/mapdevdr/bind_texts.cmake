# Writes OUTPUT, a C++ source that holds the message file INPUT as the string bound_texts.
file(READ ${INPUT} texts)
file(WRITE ${OUTPUT}.new "// Made by the build from the driver's message file.\n#include <string_view>\n\n"
     "namespace qel::map {\nextern const std::string_view bound_texts = R\"texts(${texts})texts\";\n}\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
