Dim I, S
Do
  I = I + 1
Loop Until I >= 10
While I > 0
  I = I - 1
Wend
For Each X In [1, 2, 3]
  S = S & X
Next
If S = "123" Then S = "ok" ElseIf S = "" Then S = "none" Else S = "other"
