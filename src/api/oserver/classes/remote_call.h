#pragma once
// What the remote classes share about a call: its method as a RemoteMethod, and the texts of the
// refusals they give besides the dispatcher's own.
#include "api/oserver/classes/remote_method_ids.h"
#include "api/oserver/oserver_methods.h"

inline RemoteMethod MethodOf(const OServerCall& call) { return static_cast<RemoteMethod>(call.method.id); }

inline constexpr const char* kInvalidResource = "Invalid resource ID";
inline constexpr const char* kNotPlaced = "Object not initialised";
inline constexpr const char* kOutOfRange = "Value out of range";
inline constexpr const char* kNotSupported = "Object doesn't support method";
