# cmake -DPEM=<certificate> -DOUT=<source> -DOPENSSL=<openssl> -P EmbedAuthority.cmake
# Writes the C++ source of g_loggingAuthorityPem from one PEM certificate, after checking that
# it parses as a certificate and that the file holds no private key.
file(READ "${PEM}" text)
if(text MATCHES "PRIVATE KEY")
  message(FATAL_ERROR "${PEM} holds a private key; only the authority's certificate may be built in")
endif()
execute_process(COMMAND "${OPENSSL}" x509 -noout -in "${PEM}" RESULT_VARIABLE parsed OUTPUT_QUIET ERROR_QUIET)
if(NOT parsed EQUAL 0)
  message(FATAL_ERROR "${PEM} is not a PEM certificate")
endif()
string(REGEX MATCH "-----BEGIN CERTIFICATE-----[^-]*-----END CERTIFICATE-----" certificate "${text}")
string(REPLACE "\r" "" certificate "${certificate}")
string(REPLACE "\n" "\\n\"\n    \"" body "${certificate}")
file(WRITE "${OUT}.new" "// Generated from ${PEM}: the logging server's certificate authority.\n"
     "#include \"net/TlsContext.h\"\n\nconst char g_loggingAuthorityPem[] =\n    \"${body}\\n\";\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
