Function Sum(N)
  Dim I, S
  S = 0
  For I = 1 To N
    S = S + I
  Next
  Sum = S
End Function
Result = Sum(Size)
