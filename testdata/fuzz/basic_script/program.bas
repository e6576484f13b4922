Sub Swap(ByRef A, ByRef B)
  Dim T
  T = A : A = B : B = T
End Sub

Function Classify(N)
  Select Case N
    Case 0
      Classify = "zero"
    Case 1 To 9
      Classify = "small"
    Case Else
      Classify = "other"
  End Select
End Function

Function vxThread()
  Dim I, X, Y, S
  X = 1 : Y = 2
  Swap X, Y
  For I = 10 To 1 Step -1
    S = S + I
  Next
  Do While I < 5
    I = I + 2
  Loop
  Try
    Raise Exception.Create("boom")
  Catch E
    S = S & E.Message _
      & "x"
  Finally
    I = 0
  End Try
  vxThread = [X, Y, S, Classify(5)]
End Function
