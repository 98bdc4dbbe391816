/*
 * Every matrix of the camera starts at identity until something sets it.
 */
#include "Render/PBaseCamera.h"

CPBaseCamera::CPBaseCamera()
    : m_view(MatIdentity()), m_projection(MatIdentity()), m_skyProjection(MatIdentity()), m_skyView(MatIdentity()),
      m_skyViewInverse(MatIdentity())
{
}
