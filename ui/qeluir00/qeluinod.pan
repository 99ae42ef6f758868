{
  "messages": [
    {"id": 206, "text": "Alert %1 of %2 at %3 from %4.",
     "buttons": [{"text": "~Show the alerts", "answer": 255}, {"text": "~Later", "answer": 0}]}
  ],
  "pictures": [
    {"id": 202, "file": "qeluialr.png"}
  ],
  "panels": [
    {"id": 32, "title": "Alerts waiting", "width": 380, "height": 110}
  ]
}
