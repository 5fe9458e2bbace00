// Registration of the network layer's result constants.
#include "net/NetResults.h"

// Defines the constants that network functions return, each with a fixed text; callers such as the
// TLS stream attach run-time details to them through WithDetail.
const ErrorCode ErrAlreadyConnected("Already connected", true);
const ErrorCode ErrConnectionClosed("Connection closed", true);
const ErrorCode ErrConnectionFailed("Connection failed", true);
const ErrorCode ErrHostNameFailure("Host name failure", true);
const ErrorCode ErrFailedSocketCreation("Failed socket creation", true);
const ErrorCode ErrGenericOpenSsl("Generic OpenSSL error", true);
const ErrorCode ErrTransportStream("Underlying transport stream error", true);
