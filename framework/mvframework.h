// The Live2D framework's shared state: the JSON shared values, the identifier list, and the render
// states and renderer a model renderer leaves behind.
#ifndef MVFRAMEWORK_H
#define MVFRAMEWORK_H

#include "mvjson.h"

namespace Morva {

struct FrameworkState {
    M_csmVector<M_CubismId *> *Ids;                            // one identifier per distinct name
    M_csmVector<M_CubismRenderState_Morva> *RenderStates;      // saved device states, when a renderer made them
    M_CubismRenderer *Renderer;
};

extern FrameworkState Framework;

// The shared values and an empty identifier list; -1 when memory runs out.
int StartFramework();
// Destroys the shared values, the list of strings, the identifiers (with their strings), then the
// render states and the renderer when they exist.
void EndFramework();
// The identifier of a name, added on first use; null without the framework or memory.
M_CubismId *FrameworkGetId(const char *name);

} // namespace Morva

#endif
