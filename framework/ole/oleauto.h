// TOleAuto: the OLE automation client that scripts use to drive other programs (Windows only).
//
//   o := TOleAuto():New( "Scripting.Dictionary" )     creates an object by its ProgID
//   o := CreateObject( cProgID )                       the same, as a function
//   o := GetActiveObject( cProgID )                    attaches to a running instance
//   o:Add( "a", 1 ); ? o:Count; o:_Item( "a", 2 )     any other message goes to the object's
//                                                      IDispatch: a call or a property read, or
//                                                      with "_" in front a property write
//   o:Invoke( cName, ... ), o:Get( cName ), o:Set( cName, xValue )   the same, by name, for members
//                                                      whose names the class itself answers
//   o:hObj                                             the IDispatch pointer, o:cClassName the ProgID
//
// Values travel as VARIANTs: NIL as Empty, logicals, numbers (32-bit integers, else doubles),
// strings (in the ANSI code page), dates and timestamps, arrays as SAFEARRAYs of VARIANTs, TOleAuto
// objects as their IDispatch. What comes back is converted the same way, objects becoming new
// TOleAuto objects. Arguments passed by reference (@var) are passed by reference and written back.
// Failures are run-time errors of subsystem "WINOLE" whose description is the system's text of the
// HRESULT (or the server's own exception text), the HRESULT in hexadecimal and in osCode.
// OLE is initialised on first use.
#pragma once

#include "runtime/runtime.h"

namespace tarvel {

Class* oleAutoClass();

// A new TOleAuto object on an IDispatch that C++ code already holds (it takes a reference of its
// own); NIL for a null pointer. `dispatch` is an IDispatch*, kept as void* so that this header
// needs no OLE headers.
Value oleAutoFromDispatch(void* dispatch, std::string_view className = {});

// Subcodes of the WINOLE errors.
enum OleErrorCode {
  OLE_ERR_CREATE = 1001,   // the object could not be created or attached
  OLE_ERR_MEMBER = 1002,   // the object has no member of that name
  OLE_ERR_CALL = 1003,     // the object answered the call with an error
  OLE_ERR_VALUE = 1004,    // an argument has no VARIANT form (hashes, codeblocks, other objects)
  OLE_ERR_NOOBJECT = 1005  // the TOleAuto object holds no automation object
};

}  // namespace tarvel
