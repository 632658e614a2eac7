#pragma once
// The methods of each remote class. Each runs one call on its target (of the class's type, or a
// component for the base class's methods) and answers; a call that would break the object, or that
// names an object of the wrong class, is refused and changes nothing.
#include "api/oserver/classes/remote_call.h"

class Bitmap;
class Component;
class Window;

OServerReply RunComponentMethod(OServerCall& call);
OServerReply RunBitmapMethod(OServerCall& call);
OServerReply RunWindowMethod(OServerCall& call);
OServerReply RunPrintJobMethod(OServerCall& call);
OServerReply RunTableMethod(OServerCall& call);
OServerReply RunServerMethod(OServerCall& call);

// The shared checks and steps of the classes.
namespace remote {

// The object of an 'R' parameter when it is of the type (a component for kRemoteGrob), else null.
Window* WindowParam(const OServerCall& call, int index);
Bitmap* BitmapParam(const OServerCall& call, int index);
Component* ComponentParam(const OServerCall& call, int index);

// A component's place in cells, within what a window may hold.
bool PlaceFits(int left, int top, int width, int height);
// Holds the periodic refresh for about half a second, so that a burst of building calls is drawn
// once; ReleaseRefresh lets it run at once.
void HoldRefresh();
void ReleaseRefresh();

}  // namespace remote
