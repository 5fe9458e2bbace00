// Result constants of the network layer; failures carry detail texts, nothing here logs.
#pragma once

#include "framework/core/ErrorCode.h"

extern const ErrorCode ErrAlreadyConnected;
extern const ErrorCode ErrConnectionClosed;
extern const ErrorCode ErrConnectionFailed;
extern const ErrorCode ErrHostNameFailure;
extern const ErrorCode ErrFailedSocketCreation;
extern const ErrorCode ErrGenericOpenSsl;
extern const ErrorCode ErrTransportStream;
