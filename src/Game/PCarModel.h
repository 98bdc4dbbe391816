#pragma once

class CPRenderObject;

// Covers the player's car body with small boxes that follow the car: the vertices of the body's
// mesh and of its direct body-part children (wheels, lamps and marks left out) are gathered,
// positions closer than 0.1 grouped, groups whose first positions lie within 0.3 merged, and each
// merged set becomes one attached box (weight 0) on body. The switch for the attached boxes is
// turned on even when no box is built. Called once per level, after the car's matrices are set;
// a second call appends a second set.
//
// A point group holds indices into the gathered vertex sequence: first body's own object-space
// vertices, then each body part's in child order. Indices are used instead of pointers so they
// stay valid should a vertex vector be reallocated.
//
// body's owner is the car's root object. A body with no owner contributes only its own vertices;
// children whose visual is not a mesh are skipped.
void BuildCarModel(CPRenderObject* body);
